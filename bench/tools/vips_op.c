/* Helper of bench/kernels_side_by_side.sh: one libvips operation on a
 * picture held in memory, through the C API, printing the processor
 * milliseconds of the operation alone (its result made in memory; loading
 * and saving left out), as bench/tools/resample_ppm and filter_ppm time
 * ours. The thread count comes from VIPS_CONCURRENCY.
 *
 *   vips_op reduce IN.ppm OUT.ppm KERNEL FACTOR
 *   vips_op resize IN.ppm OUT.ppm KERNEL SCALE
 *   vips_op gaussblur IN.ppm OUT.ppm SIGMA
 *
 * KERNEL: nearest linear cubic mitchell lanczos2 lanczos3.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vips/vips.h>

static double cpu_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  VipsImage *file, *in, *op = NULL, *out;
  int kernel;
  double start, end;

  if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
  if (argc < 5) {
    fprintf(stderr, "usage: vips_op reduce|resize IN OUT KERNEL FACTOR | gaussblur IN OUT SIGMA\n");
    return 2;
  }
  if (!(file = vips_image_new_from_file(argv[2], "access", VIPS_ACCESS_SEQUENTIAL, NULL))) vips_error_exit(NULL);
  if (!(in = vips_image_copy_memory(file))) vips_error_exit(NULL);
  start = cpu_ms();
  if (strcmp(argv[1], "gaussblur") == 0) {
    if (vips_gaussblur(in, &op, atof(argv[4]), NULL)) vips_error_exit(NULL);
  } else if (argc == 6) {
    kernel = vips_enum_from_nick(argv[0], VIPS_TYPE_KERNEL, argv[4]);
    if (kernel < 0) vips_error_exit(NULL);
    if (strcmp(argv[1], "reduce") == 0) {
      if (vips_reduce(in, &op, atof(argv[5]), atof(argv[5]), "kernel", kernel, NULL)) vips_error_exit(NULL);
    } else if (vips_resize(in, &op, atof(argv[5]), "kernel", kernel, NULL)) {
      vips_error_exit(NULL);
    }
  } else {
    fprintf(stderr, "unknown operation %s\n", argv[1]);
    return 2;
  }
  if (!(out = vips_image_copy_memory(op))) vips_error_exit(NULL);
  end = cpu_ms();
  printf("%.1f\n", end - start);
  if (vips_image_write_to_file(out, argv[3], NULL)) vips_error_exit(NULL);
  return 0;
}
