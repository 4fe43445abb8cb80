// The application state of the test programs, apart from the test environment so that code built
// without Qt Test (the fuzz targets' fixtures) can use it too.
#pragma once

class CAppState;

namespace vm::test {

// The application state the tests build their documents and engines with where they need no
// state of their own (FILE mode until a test sets another).
CAppState& AppState();

} // namespace vm::test
