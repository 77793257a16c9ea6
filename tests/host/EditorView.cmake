# The editor opened through the plug-in's VST3 view in an X window, as a Linux host does. It needs an
# X server, so ctest lists and runs its tests on a private Xvfb display through run-in-xvfb.sh:
# gtest_discover_tests runs a target through its CROSSCOMPILING_EMULATOR, which a target takes from
# CMAKE_CROSSCOMPILING_EMULATOR when it is created.
find_package(X11 REQUIRED)

set(CMAKE_CROSSCOMPILING_EMULATOR bash "${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb.sh")
tollvane_add_host_test(tollvane_editor_view_tests EditorViewTest.cpp)
unset(CMAKE_CROSSCOMPILING_EMULATOR)

target_link_libraries(tollvane_editor_view_tests PRIVATE X11::X11)
