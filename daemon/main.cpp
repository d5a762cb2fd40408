#include <cstdio>
#include <cstring>

// Entry of corvane-runtime: exactly "--root DIR".
int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--root") != 0 || argv[2][0] == '\0') {
        std::fputs("Corvane Runtime could not start or continue.\n", stderr);
        return 1;
    }
    std::fputs("corvane-runtime: the server is not part of this build yet\n", stderr);
    return 1;
}
