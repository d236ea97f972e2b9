/* The window check of scripts/windows-tests: waits for a visible top-level window whose title is
 * TITLE and prints its title and client size; on a timeout it names the windows it saw.
 *   find-window.exe TITLE [SECONDS]   (exit 0 found, 1 not found, 2 usage)
 * Built by the test runner with the cross compiler, run under the same wine as the program. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

struct search {
    const wchar_t* title;
    HWND found;
    int list; /* print every visible titled window */
};

static void print_utf8(const wchar_t* text) {
    char bytes[2048];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    if (n > 0) fputs(bytes, stdout);
}

static BOOL CALLBACK visit(HWND window, LPARAM param) {
    struct search* s = (struct search*)param;
    wchar_t text[512];
    if (!IsWindowVisible(window) || GetWindowTextW(window, text, 512) <= 0) return TRUE;
    if (s->list) {
        fputs("    '", stdout);
        print_utf8(text);
        fputs("'\n", stdout);
        return TRUE;
    }
    if (wcscmp(text, s->title) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3) {
        fputs("usage: find-window.exe TITLE [SECONDS]\n", stderr);
        return 2;
    }
    struct search s = {argv[1], NULL, 0};
    int tenths = (argc == 3 ? _wtoi(argv[2]) : 30) * 10;
    for (int i = 0; i <= tenths && !s.found; ++i) {
        EnumWindows(visit, (LPARAM)&s);
        if (!s.found) Sleep(100);
    }
    if (!s.found) {
        fputs("no visible window titled '", stdout);
        print_utf8(argv[1]);
        fputs("'; the visible windows:\n", stdout);
        s.list = 1;
        EnumWindows(visit, (LPARAM)&s);
        return 1;
    }
    RECT client;
    GetClientRect(s.found, &client);
    fputs("window '", stdout);
    print_utf8(argv[1]);
    printf("', client %ldx%ld\n", client.right - client.left, client.bottom - client.top);
    return 0;
}
