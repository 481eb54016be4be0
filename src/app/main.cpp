// The start module. It is a placeholder until the forms run time is in place.
#include <cstdio>

int main() {
  std::puts("Quillet: the main window is not built yet.");
  return 0;
}
