# The developer tools on the offscreen platform.
pelorin_add_test(TesterEncryptDialogTest LABEL s19 SOURCES TesterEncryptDialogTest.cpp LIBS TavrelCore)
target_include_directories(TesterEncryptDialogTest PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The packaging tool against fake factories and the scripted backend on 127.0.0.1; its own
# source is built with AddressSanitizer here, so a context it loses or frees twice shows.
pelorin_add_test(PakageHelperDialogTest LABEL s19
  SOURCES PakageHelperDialogTest.cpp
  LIB_SOURCES ${PROJECT_SOURCE_DIR}/src/App/form/dialog/PakageHelperDialog.cpp
  LIBS PelorinHttpTestSupport TIMEOUT 60)
target_include_directories(PakageHelperDialogTest PRIVATE ${CMAKE_SOURCE_DIR}/tests/App ${CMAKE_SOURCE_DIR}/tests)
pelorin_asan_test(PakageHelperDialogTest)
# The developer test tool with a recording restart and opener, the removal against the scripted
# backend on 127.0.0.1.
pelorin_add_test(TesterDialogTest LABEL s19 SOURCES TesterDialogTest.cpp
  LIBS PelorinHttpTestSupport TIMEOUT 60)
target_include_directories(TesterDialogTest PRIVATE ${CMAKE_SOURCE_DIR}/tests/App ${CMAKE_SOURCE_DIR}/tests)
# The server testers: the real speed test plug-in on loopback servers (so the program sits in
# the binary folder beside the real plug-ins), nginx-light and the REST server on free loopback
# ports, the crash test behind its seam.
pelorin_add_test(TesterServerDialogsTest LABEL s19 SOURCES TesterServerDialogsTest.cpp
  LIBS PelorinHttpTestSupport Qt5::Test TIMEOUT 120)
set_target_properties(TesterServerDialogsTest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PELORIN_BIN_DIR})
target_include_directories(TesterServerDialogsTest PRIVATE ${CMAKE_SOURCE_DIR}/tests/App
  ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/App/orm/http)
add_dependencies(TesterServerDialogsTest Dunnet)
# The streaming speech tester against an in-process speech service on 127.0.0.1:0; beside the
# program so that "SetEnv" finds the shipped roots file.
pelorin_add_test(TesterGoogleASRDialogTest LABEL s19 SOURCES TesterGoogleASRDialogTest.cpp
  LIBS TavrelCore TIMEOUT 120)
set_target_properties(TesterGoogleASRDialogTest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PELORIN_BIN_DIR})
target_include_directories(TesterGoogleASRDialogTest PRIVATE ${CMAKE_SOURCE_DIR}/tests/App
  ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/App/logic/businessLogic/AsrEngine/google)
# The speed tester in a folder without plug-ins.
pelorin_add_test(TesterSpeedDialogNoPluginTest LABEL s19 SOURCES TesterSpeedDialogNoPluginTest.cpp
  LIBS TavrelCore)
set_target_properties(TesterSpeedDialogNoPluginTest PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/noplugin)
