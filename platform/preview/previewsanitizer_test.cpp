// Leak-checker settings of the preview tests. Fontconfig keeps its font cache for the life of
// the process (the report engine's font map lives as long) and never frees it; not a leak of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
