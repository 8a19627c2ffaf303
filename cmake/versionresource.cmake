# The Windows version resource of a program: product, version and company
# name as Explorer shows them under Properties > Details, from
# resources/version.rc.in, compiled by the resource compiler (MinGW-w64's
# windres or MSVC's rc).
#   qc_add_version_resource(TARGET DESCRIPTION [ICON FILE])
set(QC_PRODUCT_NAME "Quorvex Config")
set(QC_COMPANY_NAME "Quorvex")

function(qc_add_version_resource target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ICON" "")
  set(QC_RC_TARGET ${target})
  set(QC_RC_FILE_NAME ${target}.exe)
  set(QC_RC_DESCRIPTION "${description}")
  set(QC_RC_ICON "")
  if(arg_ICON)
    # The first icon of a program is the one Explorer shows for it.
    set(QC_RC_ICON "IDI_ICON1 ICON \"${arg_ICON}\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()
