# The programs that run during the build (resource tables, artwork), taken from a native build
# when cross-building: QELO_HOST_TOOLS names the file a native build writes (QeloWindows.cmake).
set(QELO_HOST_TOOLS "" CACHE FILEPATH "Host tools file of a native build (cross-builds only)")
if(NOT EXISTS "${QELO_HOST_TOOLS}")
    message(FATAL_ERROR "A cross-build needs QELO_HOST_TOOLS: the qelo-host-tools.cmake of a native build")
endif()
include("${QELO_HOST_TOOLS}")

