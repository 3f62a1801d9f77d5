// Libraries loaded while the program runs, for devices whose maker ships a driver library that
// may or may not be installed: the program starts without it and says so.
#pragma once
#include <string>

namespace dynlib {

// The library by soname or path (dlopen rules), or nullptr with the loader's reason in `error`.
void* Open(const std::string& name, std::string& error);
// The address of an exported function, nullptr when the library lacks it.
void* Symbol(void* library, const char* name);
void Close(void* library);

}  // namespace dynlib
