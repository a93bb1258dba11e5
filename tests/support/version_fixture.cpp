// An executable that does nothing; built several times with different version notes.
int main() { return 0; }
