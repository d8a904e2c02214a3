// A small Windows console program for the Wine tests: it finds the window of
// class "musicdisk" and prints what Windows knows about it, one "name=value"
// a line: the class name, title, class style, window style, the client
// area's size and its origin on the screen, the outer rectangle, and the
// screen's size. With no
// such window within ten seconds it prints nothing and ends with code 1.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

int main() {
  HWND window = nullptr;
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    window = FindWindowA("musicdisk", nullptr);
    if (window == nullptr) Sleep(50);
  }
  if (window == nullptr) return 1;
  char text[256] = {};
  GetClassNameA(window, text, sizeof text);
  std::printf("class=%s\n", text);
  GetWindowTextA(window, text, sizeof text);
  std::printf("title=%s\n", text);
  std::printf("classStyle=0x%lx\n", static_cast<unsigned long>(GetClassLongPtrA(window, GCL_STYLE)));
  std::printf("style=0x%lx\n", static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_STYLE)));
  RECT client{};
  GetClientRect(window, &client);
  std::printf("client=%ldx%ld\n", client.right - client.left, client.bottom - client.top);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  std::printf("origin=%ld,%ld\n", origin.x, origin.y);
  RECT outer{};
  GetWindowRect(window, &outer);
  std::printf("outer=%ld,%ld,%ld,%ld\n", outer.left, outer.top, outer.right, outer.bottom);
  std::printf("screen=%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  std::fflush(stdout);
  return 0;
}
