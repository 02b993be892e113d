// Leak-checker settings of the shell's test program, which renders windows with Qt. Fontconfig
// keeps a cache for the life of the process that it never frees; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
