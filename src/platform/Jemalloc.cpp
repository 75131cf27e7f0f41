// Linked into the programs that use jemalloc in place of the C library's allocator.
//
// A whole run allocates the model (kept) and each file's translation (given back at once) on every
// worker, side by side. The C library's allocator gives each worker an arena of its own, where the
// kept objects pin the pages the given-back ones leave, and every arena grows to its own high-water
// mark; jemalloc keeps objects of one size class on pages of their own, and with a thread cache in
// front two arenas serve all the workers without them waiting on each other.

extern "C" {
// Read by jemalloc when it starts; MALLOC_CONF in the environment still overrides it. One arena for
// all the workers, behind their thread caches, on huge pages: on the 2x corpus folder (16 workers)
// as fast as more arenas or deeper caches, at the lowest peak of them.
const char* malloc_conf = "narenas:1,thp:always";
}
