namespace velora { int run(int, char**) { return 0; } }
