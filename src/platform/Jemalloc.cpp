// Linked into the programs that use jemalloc in place of the C library's allocator.
//
// A whole run allocates the model (kept) and each file's translation (given back at once) on every
// worker, side by side. The C library's allocator gives each worker an arena of its own, where the
// kept objects pin the pages the given-back ones leave, and every arena grows to its own high-water
// mark; jemalloc keeps objects of one size class on pages of their own, and with a thread cache in
// front two arenas serve all the workers without them waiting on each other.

extern "C" {
// Read by jemalloc when it starts; MALLOC_CONF in the environment still overrides it. Huge pages
// and a deeper thread cache: the 2x corpus folder's analyze (16 workers) in 0.94 s instead of 1.07 s
// with the C library's allocator tuned as it was, at a peak of 174 MB instead of 254 MB.
const char* malloc_conf = "narenas:2,thp:always,lg_tcache_nslots_mul:2,tcache_nslots_small_max:1024";
}
