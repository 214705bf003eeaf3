// A stand-in for the downloaded installer: writes its program path and arguments, one a line, to
// the file named by QV_STUB_RECORD, and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* record = std::getenv("QV_STUB_RECORD");
    if (record == nullptr) return 2;
    std::FILE* file = std::fopen(record, "w");
    if (file == nullptr) return 3;
    for (int i = 0; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return 0;
}
