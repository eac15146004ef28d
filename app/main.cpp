#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("remote %s\n", MOVRA_VERSION);
      return 0;
    }
  std::printf("remote %s: the main window is not built yet; see README.\n", MOVRA_VERSION);
  return 0;
}
