# libBigWig, which reads bigWig files back (Debian: libbigwig-dev). It ships
# neither a CMake package nor a pkg-config file: its header and library are
# found by name. Defines BigWig::BigWig.
find_path(BigWig_INCLUDE_DIR bigWig.h)
find_library(BigWig_LIBRARY BigWig)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(BigWig REQUIRED_VARS BigWig_LIBRARY BigWig_INCLUDE_DIR)
if(BigWig_FOUND AND NOT TARGET BigWig::BigWig)
    add_library(BigWig::BigWig UNKNOWN IMPORTED)
    set_target_properties(BigWig::BigWig PROPERTIES
        IMPORTED_LOCATION ${BigWig_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${BigWig_INCLUDE_DIR})
endif()
mark_as_advanced(BigWig_INCLUDE_DIR BigWig_LIBRARY)
