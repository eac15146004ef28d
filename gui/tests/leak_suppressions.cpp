// fontconfig keeps its configuration until exit, which LeakSanitizer reports
// from any test that draws text. The sanitizer asks for this hook by name.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
