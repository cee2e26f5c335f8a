// Placeholder rows of the formats whose codec is not in the library yet.
// They are listed in the registry as the formats they stand for, are
// detected by their magic bytes, and answer every load and save with the
// abort flag (they have no read or write job).
//
// A codec that arrives defines its row in its own folder and deletes its
// placeholder here, taking the probes and the load and save particulars
// with it; the table line stays as it is.

// No format waits for its codec at present; a placeholder row looks like
// this:
//
//   extern constinit const TLKFormatRow LKRow_XYZ = [] {
//     TLKFormatRow r;
//     r.Type = lkftXYZ;
//     r.Name = "...";
//     r.Extensions = "XYZ";
//     r.CanRead = true;           // listed as readable; loads set the abort flag
//     r.Probes[0] = {kLKProbeXYZ, ProbeXYZ};
//     return r;
//   }();
