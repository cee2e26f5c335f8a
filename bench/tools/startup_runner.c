/* Runs two programs alternately, ROUNDS times each, and prints for each the
 * median wall time from fork to exit and the median processor time (user
 * plus system) of the run, in microseconds, and the largest resident set any
 * run reached (kilobytes), one line per program:
 *   NAME median_wall_us median_cpu_us max_rss_kb
 * On a busy machine the wall time includes waiting for a processor; the
 * processor time does not.
 * Usage: startup_runner ROUNDS NAME1 PROGRAM1 NAME2 PROGRAM2
 * The programs run with no arguments, their output thrown away. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int cmp_long(const void* a, const void* b) {
  long x = *(const long*)a, y = *(const long*)b;
  return x < y ? -1 : x > y;
}

static long median(long* v, long n) {
  qsort(v, (size_t)n, sizeof(long), cmp_long);
  return (n & 1) ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/* One run: wall microseconds; the child's processor time in *cpu and peak
 * resident set in *rss. */
static long run_once(const char* prog, long* cpu, long* rss) {
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(1);
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execl(prog, prog, (char*)NULL);
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) < 0) {
    perror("wait4");
    exit(1);
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    fprintf(stderr, "startup_runner: %s cannot be started\n", prog);
    exit(1);
  }
  *rss = ru.ru_maxrss;
  *cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
  return (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s ROUNDS NAME1 PROGRAM1 NAME2 PROGRAM2\n", argv[0]);
    return 2;
  }
  long rounds = strtol(argv[1], NULL, 10);
  if (rounds < 1 || rounds > 100000) {
    fprintf(stderr, "startup_runner: ROUNDS must be 1..100000\n");
    return 2;
  }
  long* times[2];
  long* cpus[2];
  long max_rss[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    times[p] = calloc((size_t)rounds, sizeof(long));
    cpus[p] = calloc((size_t)rounds, sizeof(long));
    if (!times[p] || !cpus[p]) return 1;
  }
  /* One warm-up run each, so that both start from a warm file cache. */
  long rss = 0, cpu = 0;
  run_once(argv[3], &cpu, &rss);
  run_once(argv[5], &cpu, &rss);
  for (long r = 0; r < rounds; ++r)
    for (int p = 0; p < 2; ++p) {
      /* Alternate which program goes first, so neither always follows the other. */
      int q = (r & 1) ? 1 - p : p;
      times[q][r] = run_once(argv[3 + 2 * q], &cpus[q][r], &rss);
      if (rss > max_rss[q]) max_rss[q] = rss;
    }
  for (int p = 0; p < 2; ++p) {
    printf("%s %ld %ld %ld\n", argv[2 + 2 * p], median(times[p], rounds), median(cpus[p], rounds), max_rss[p]);
    free(times[p]);
    free(cpus[p]);
  }
  return 0;
}
