# The traffic capture test: pcapng files written by link/pcapngwriter and
# link/capturesink, read back by tshark through tools/wireshark/quorvex.lua.
# Include it where the qc_link library (holding those two sources) and
# testing are set up. The test skips its tshark cases when tshark is missing.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
get_filename_component(QC_CAPTURE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)

add_executable(tst_pcapngwriter ${CMAKE_CURRENT_LIST_DIR}/tst_pcapngwriter.cpp)
set_target_properties(tst_pcapngwriter PROPERTIES AUTOMOC ON)
target_link_libraries(tst_pcapngwriter PRIVATE qc_link Qt5::Test)
target_compile_definitions(tst_pcapngwriter PRIVATE
  QC_DISSECTOR_PATH="${QC_CAPTURE_ROOT}/tools/wireshark/quorvex.lua")
add_test(NAME tst_pcapngwriter COMMAND tst_pcapngwriter)
set_tests_properties(tst_pcapngwriter PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
