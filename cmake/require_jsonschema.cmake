# The tests validate what the tool writes against the published JSON schema
# with Python 3's jsonschema module (JSON Schema 2020-12: version 4 or newer).
# Without it they would fail with Python's tracebacks, so configuring stops
# at once and says what to install. tests/CMakeLists.txt includes this file;
# alone: cmake -DDISKLENS_PYTHON=python3 -P cmake/require_jsonschema.cmake
set(missing_jsonschema
    "The tests need Python 3 and its jsonschema module (4.0 or newer) to check the JSON schema.\n"
    "Install them (Debian: apt-get install python3 python3-jsonschema), "
    "or configure with -DDISKLENS_TESTS=OFF to build without the tests.")
if(NOT DISKLENS_PYTHON)
  message(FATAL_ERROR "python3 was not found. " ${missing_jsonschema})
endif()
execute_process(COMMAND "${DISKLENS_PYTHON}" -c "import jsonschema; jsonschema.Draft202012Validator"
                RESULT_VARIABLE jsonschema_status OUTPUT_QUIET ERROR_QUIET)
if(NOT jsonschema_status EQUAL 0)
  message(FATAL_ERROR "${DISKLENS_PYTHON} cannot import jsonschema.Draft202012Validator. " ${missing_jsonschema})
endif()
