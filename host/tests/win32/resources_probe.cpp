// A windowed program that only carries the executable's resources, for the test that reads them
// back.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
