// fontconfig keeps its configuration until exit, which LeakSanitizer reports
// from any test that draws text; on a real X display Qt's session-bus client
// does the same. The sanitizer asks for this hook by name.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
