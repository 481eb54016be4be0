# Hardening, as Debian builds its packages, for optimised builds without the sanitizers
# (their run times check memory themselves, and _FORTIFY_SOURCE needs the optimiser):
# position-independent executables, checked buffer functions, stack protection, and
# relocations resolved and made read-only before main runs. The fully linked programs
# take the compile flags too; the linker leaves them position-dependent.
if(QUILLET_SANITIZE OR QUILLET_FUZZ)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>
                    $<${optimised}:-fstack-protector-strong>)
add_link_options($<${optimised}:LINKER:-z,relro,-z,now>)
