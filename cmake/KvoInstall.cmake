# Install rules: `cmake --install <build> --prefix P` gives
#   P/lib          the shared libraries with their sonames, and the device plug-in and the
#                  certificate database module beside the client library, where it looks for them;
#   P/include      the public headers, as <lib>/<header>.h;
#   P/lib/pkgconfig  one pkg-config file per library;
#   P/lib/cmake/kvo  the CMake package: find_package(kvo) gives kvo::<lib>;
#   P/share/kvo    the crypto-parameter template a client passes to Kvo_GenerateKeys.
# The installed objects find each other through a run path of their own folder, never the build's.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# kvo_install(): called once every library is defined.
function(kvo_install)
  set(libs)
  foreach(lib IN ITEMS baselib algprov algbridge pfxlib pkicore pkiapi medkit)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(modules)
  foreach(module IN ITEMS tokstore Kvo509db)
    if(TARGET ${module})
      list(APPEND modules ${module})
    endif()
  endforeach()

  foreach(lib IN LISTS libs)
    # Include folders of the source tree serve the build only; installed users see P/include.
    # (A library whose headers come through a headers-only target has no folder of its own here.)
    get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT dirs)
      set(dirs)
    endif()
    set(wrapped)
    foreach(dir IN LISTS dirs)
      list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endforeach()
    list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
    # The static helpers (platform stand-ins, code pages, build options) are inside the shared
    # objects; only the shipped libraries and outside packages reach an installed user.
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      set(kept)
      foreach(dep IN LISTS deps)
        if(dep IN_LIST libs OR dep MATCHES "::")
          list(APPEND kept "${dep}")
        else()
          list(APPEND kept "$<BUILD_INTERFACE:${dep}>")
        endif()
      endforeach()
      set_property(TARGET ${lib} PROPERTY INTERFACE_LINK_LIBRARIES "${kept}")
    endif()
  endforeach()
  set_target_properties(${libs} ${modules} PROPERTIES INSTALL_RPATH "$ORIGIN")

  install(TARGETS ${libs} EXPORT kvoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(modules)
    install(TARGETS ${modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  foreach(lib IN LISTS libs)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/${lib}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
      FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/baselib/platform/public/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
  install(FILES ${CMAKE_SOURCE_DIR}/pkicore/data/crypto_template.pft
    DESTINATION ${CMAKE_INSTALL_DATADIR}/kvo)

  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kvo)
  install(EXPORT kvoTargets NAMESPACE kvo:: DESTINATION ${cmake_dir})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kvoConfig.cmake.in
    ${CMAKE_BINARY_DIR}/kvoConfig.cmake INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/kvoConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/kvoConfig.cmake ${CMAKE_BINARY_DIR}/kvoConfigVersion.cmake
    DESTINATION ${cmake_dir})

  # pkg-config: what each library's public headers and exported calls need of the others.
  set(requires_baselib "")
  set(requires_algprov "")
  set(requires_algbridge "")
  set(requires_pfxlib "algprov")
  set(requires_pkicore "algbridge baselib pfxlib libcrypto >= 3.0")
  set(cflags_pkicore "-DOPENSSL_SUPPRESS_DEPRECATED")
  set(requires_pkiapi "pkicore algbridge baselib")
  set(requires_medkit "")
  foreach(lib IN LISTS libs)
    set(KVO_PC_NAME ${lib})
    set(KVO_PC_REQUIRES "${requires_${lib}}")
    set(KVO_PC_CFLAGS "${cflags_${lib}}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/kvo.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${lib}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endfunction()
