// Entry point of the zelk tool (placeholder until the start-up spine lands).
int main() { return 0; }
