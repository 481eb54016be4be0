// The program start of the floor (floor.h): a static program that does nothing.
int main() {
  return 0;
}
