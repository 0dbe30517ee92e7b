// jemalloc's settings for this tool, read by jemalloc when the process
// starts (the MALLOC_CONF variable still overrides them).
//
// Freed pages go back to the system after a second instead of ten, and
// straight away once idle (no "muzzy" stage): a scan frees each file's parse
// trees as it goes, and holding on to them would raise the peak memory of a
// run by a tenth for no gain in speed.
#ifdef VELMORA_JEMALLOC
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:1000,muzzy_decay_ms:0";
}
#endif
