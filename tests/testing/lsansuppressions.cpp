// Leak-checker settings shared by every test program. Fontconfig keeps its font cache for the
// life of the process (the report engine's font map and the Qt front end's fonts fill it) and
// never frees it; that is not a leak of ours. Programs that never load fontconfig are unaffected.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
