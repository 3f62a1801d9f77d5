#include "platform/dynlib.h"

#include <dlfcn.h>

namespace dynlib {

void* Open(const std::string& name, std::string& error) {
    // Local binding: the device library's symbols must not stand in for anything of the program's.
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        error = e ? e : name;
    }
    return h;
}

void* Symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void Close(void* library) {
    if (library) dlclose(library);
}

}  // namespace dynlib
