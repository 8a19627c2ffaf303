# qc_pty: an interface target for code that opens pseudo-terminals with
# openpty() from <pty.h>. Defined only where the platform has them (not on
# Windows); older C libraries keep openpty in libutil.
include(CheckSymbolExists)
check_symbol_exists(openpty pty.h QC_OPENPTY_IN_LIBC)
if(NOT QC_OPENPTY_IN_LIBC)
  set(CMAKE_REQUIRED_LIBRARIES util)
  check_symbol_exists(openpty pty.h QC_OPENPTY_IN_LIBUTIL)
  unset(CMAKE_REQUIRED_LIBRARIES)
endif()
if(QC_OPENPTY_IN_LIBC OR QC_OPENPTY_IN_LIBUTIL)
  add_library(qc_pty INTERFACE)
  target_compile_definitions(qc_pty INTERFACE QC_HAVE_PTY)
  if(QC_OPENPTY_IN_LIBUTIL)
    target_link_libraries(qc_pty INTERFACE util)
  endif()
endif()
