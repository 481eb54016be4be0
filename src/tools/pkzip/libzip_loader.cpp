/*
 * Opens libzip with dlopen when it is first asked for and supplies local definitions of libzip
 * functions. library() holds the one load attempt, load_libzip() reports its outcome, and each
 * forwarder looks up its target through resolve() at its own first call, then keeps the pointer.
 * load_libzip() has to succeed before a forwarder runs, because function() ends the process when
 * there is no handle.
 */
#include "tools/pkzip/libzip_loader.h"

#include <dlfcn.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace pkzip {

namespace {

// The number is the library's ABI version. It has to fit the zip.h this is compiled against, since
// dlsym checks no signatures.
constexpr const char* kLibzipName = "libzip.so.4";

struct Loaded {
  void* handle = nullptr;
  std::string reason;
};

const Loaded& library() {
  // A static local is initialized once, even with several threads, so a failed load is remembered
  // too: later calls get the same reason and do not try again. The handle is never closed, which
  // keeps the pointers held by the forwarders valid.
  static const Loaded loaded = [] {
    Loaded result;
    result.handle = dlopen(kLibzipName, RTLD_NOW | RTLD_LOCAL);
    if (result.handle == nullptr) {
      // The text is copied at once, as a later dl call may overwrite it.
      const char* why = dlerror();
      result.reason = why != nullptr ? why : kLibzipName;
    }
    return result;
  }();
  return loaded;
}

// A function of the loaded library. The run checks load_libzip before its first libzip call,
// so a failure here means the library lacks a function: nothing sensible is left to do.
void* function(const char* name) {
  // A search through the handle covers libzip and its dependencies, so it finds the real zip_close
  // and not the forwarder of that name.
  void* found = library().handle != nullptr ? dlsym(library().handle, name) : nullptr;
  if (found == nullptr) {
    std::fprintf(stderr, "PKZIP: %s lacks %s\n", kLibzipName, name);
    // _Exit runs no destructors or exit handlers; stderr is unbuffered, so the line above still
    // appears.
    std::_Exit(EXIT_FAILURE);
  }
  return found;
}

template <typename Function>
Function* resolve(const char* name) {
  return reinterpret_cast<Function*>(function(name));
}

}  // namespace

bool load_libzip(std::string& reason) {
  if (library().handle == nullptr) {
    reason = library().reason;
    return false;
  }
  return true;
}

}  // namespace pkzip

// Each forwards to the function of the same name in the loaded library; the declarations of
// zip.h make the compiler hold each to libzip's own signature.
#define PKZIP_FORWARD(result, name, parameters, arguments)                                   \
  extern "C" result name parameters {                                                        \
    static auto* const real = pkzip::resolve<std::remove_pointer_t<decltype(&name)>>(#name); \
    return real arguments;                                                                   \
  }

// This line becomes a zip_close that resolves "zip_close" as int(zip_t*) once and returns
// real(archive). A further libzip function used by the program needs its own line, with the
// arguments in the order of the parameters.
PKZIP_FORWARD(int, zip_close, (zip_t * archive), (archive))
PKZIP_FORWARD(void, zip_discard, (zip_t * archive), (archive))
PKZIP_FORWARD(void, zip_error_fini, (zip_error_t * error), (error))
PKZIP_FORWARD(void, zip_error_init, (zip_error_t * error), (error))
PKZIP_FORWARD(void, zip_error_set, (zip_error_t * error, int zip_code, int system_code),
              (error, zip_code, system_code))
PKZIP_FORWARD(const char*, zip_error_strerror, (zip_error_t * error), (error))
PKZIP_FORWARD(zip_int64_t, zip_error_to_data,
              (const zip_error_t* error, void* data, zip_uint64_t length), (error, data, length))
PKZIP_FORWARD(zip_int64_t, zip_file_add,
              (zip_t * archive, const char* name, zip_source_t* source, zip_flags_t flags),
              (archive, name, source, flags))
PKZIP_FORWARD(int, zip_file_extra_field_delete_by_id,
              (zip_t * archive, zip_uint64_t index, zip_uint16_t id, zip_uint16_t field_index,
               zip_flags_t flags),
              (archive, index, id, field_index, flags))
PKZIP_FORWARD(int, zip_file_replace,
              (zip_t * archive, zip_uint64_t index, zip_source_t* source, zip_flags_t flags),
              (archive, index, source, flags))
PKZIP_FORWARD(int, zip_file_set_mtime,
              (zip_t * archive, zip_uint64_t index, time_t mtime, zip_flags_t flags),
              (archive, index, mtime, flags))
PKZIP_FORWARD(zip_error_t*, zip_get_error, (zip_t * archive), (archive))
PKZIP_FORWARD(const char*, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
              (archive, index, flags))
PKZIP_FORWARD(zip_int64_t, zip_name_locate, (zip_t * archive, const char* name, zip_flags_t flags),
              (archive, name, flags))
PKZIP_FORWARD(zip_t*, zip_open_from_source, (zip_source_t * source, int flags, zip_error_t* error),
              (source, flags, error))
PKZIP_FORWARD(zip_source_t*, zip_source_file,
              (zip_t * archive, const char* name, zip_uint64_t start, zip_int64_t length),
              (archive, name, start, length))
PKZIP_FORWARD(void, zip_source_free, (zip_source_t * source), (source))
PKZIP_FORWARD(zip_source_t*, zip_source_function_create,
              (zip_source_callback callback, void* user_data, zip_error_t* error),
              (callback, user_data, error))
PKZIP_FORWARD(zip_int64_t, zip_source_seek_compute_offset,
              (zip_uint64_t offset, zip_uint64_t length, void* data, zip_uint64_t data_length,
               zip_error_t* error),
              (offset, length, data, data_length, error))
PKZIP_FORWARD(int, zip_stat_index,
              (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
              (archive, index, flags, stat))
PKZIP_FORWARD(void, zip_stat_init, (zip_stat_t * stat), (stat))
