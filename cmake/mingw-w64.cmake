# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, which std::thread and Qt need). Used for Qt itself by
# scripts/windows-toolchain.sh and for this project by the windows preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QC_MINGW_TRIPLE}-windres)

# Headers, libraries and CMake packages come from the MinGW sysroot and the
# prefixes given (Qt and FFmpeg for Windows); programs run at build time are
# the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt and FFmpeg for Windows, where scripts/windows-toolchain.sh builds them;
# Qt's build tools (moc, rcc, uic) are the host's Qt 6 of the same version.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(QC_WINDOWS_CACHE $ENV{XDG_CACHE_HOME}/quorvex-config)
else()
  set(QC_WINDOWS_CACHE $ENV{HOME}/.cache/quorvex-config)
endif()
if(DEFINED ENV{QC_WINDOWS_QT})
  set(QC_WINDOWS_QT $ENV{QC_WINDOWS_QT})
else()
  set(QC_WINDOWS_QT ${QC_WINDOWS_CACHE}/qt-6.4.2-mingw-w64)
endif()
if(DEFINED ENV{QC_WINDOWS_FFMPEG})
  set(QC_WINDOWS_FFMPEG $ENV{QC_WINDOWS_FFMPEG})
else()
  set(QC_WINDOWS_FFMPEG ${QC_WINDOWS_CACHE}/ffmpeg-mingw-w64)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${QC_WINDOWS_QT} ${QC_WINDOWS_FFMPEG})
list(APPEND CMAKE_PREFIX_PATH ${QC_WINDOWS_QT})
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
# pkg-config finds FFmpeg's Windows libraries alone, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${QC_WINDOWS_FFMPEG}/lib/pkgconfig)

# Programs built for Windows run under Wine (the tests, through CTest), and
# find Qt's and the compiler's libraries in Qt's bin folder and FFmpeg's in
# its own. Wine keeps the QT_ variables of Linux from Windows programs: the
# Wine prefix sets those the tests need (scripts/windows-stage.sh).
# Wine shows the Linux file system as drive Z:.
set(QC_WINE_DRIVE "Z:")
string(REPLACE "/" "\\" QC_WINE_PATH "${QC_WINE_DRIVE}${QC_WINDOWS_QT}/bin\;${QC_WINE_DRIVE}${QC_WINDOWS_FFMPEG}/bin")
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPATH=${QC_WINE_PATH}" WINEDEBUG=-all wine)
