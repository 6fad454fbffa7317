# The application dialogs on the offscreen platform, against fake services.
set(app_dialog_tests UpgradeDialogTest LanguageDialogTest
  MessageBoxContainerTest BrowserSettingsDialogTest AudioInputDeviceInfoTest ShortcutkeyDialogTest)
foreach(t ${app_dialog_tests})
  pelorin_add_test(${t} LABEL s19 SOURCES ${t}.cpp LIBS TavrelCore Qt5::Test)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../.. ${CMAKE_SOURCE_DIR}/tests)
endforeach()
target_link_libraries(UpgradeDialogTest PRIVATE PelorinMainWindowCalls)
# Login and register with their own sources built with AddressSanitizer, so a reply or a
# delayed call that reaches a deleted dialog shows.
pelorin_add_test(LoginRegisterDialogTest LABEL s19
  SOURCES LoginRegisterDialogTest.cpp AccountFakes.h
  LIB_SOURCES ${PROJECT_SOURCE_DIR}/src/App/form/dialog/LoginDialog.cpp
    ${PROJECT_SOURCE_DIR}/src/App/form/dialog/RegisterDialog.cpp
  LIBS TavrelCore Qt5::Test)
target_include_directories(LoginRegisterDialogTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../.. ${CMAKE_SOURCE_DIR}/tests)
pelorin_asan_test(LoginRegisterDialogTest)
