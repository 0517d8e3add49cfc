# The programs print the version of project(); it reaches them through a generated
# header, so that a new version rebuilds only the few files that print it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/tqv_version.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
