/* A bare UDP echo server on a loopback address: the yardstick the simulated clock is measured
 * against. Usage: udp_echo PORT [ADDRESS [REPLY_BYTES]]. Every datagram goes back to its sender;
 * with REPLY_BYTES, as a reply of that many bytes (the request's bytes, then zero bytes), so that
 * the echo carries as much as the clock's answer does. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static unsigned char buffer[2048];
    if (argc < 2) {
        fprintf(stderr, "usage: udp_echo PORT [ADDRESS [REPLY_BYTES]]\n");
        return 2;
    }
    const long reply = argc > 3 ? atol(argv[3]) : -1;
    if (reply > (long)sizeof buffer) {
        fprintf(stderr, "udp_echo: at most %zu reply bytes\n", sizeof buffer);
        return 2;
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local = {0};
    local.sin_family = AF_INET;
    local.sin_port = htons((unsigned short)atoi(argv[1]));
    inet_pton(AF_INET, argc > 2 ? argv[2] : "127.0.0.1", &local.sin_addr);
    if (s < 0 || bind(s, (struct sockaddr*)&local, sizeof local) != 0) {
        perror("udp_echo");
        return 1;
    }
    for (;;) {
        struct sockaddr_in peer;
        socklen_t length = sizeof peer;
        ssize_t n = recvfrom(s, buffer, sizeof buffer, 0, (struct sockaddr*)&peer, &length);
        if (n < 0) continue;
        size_t size = reply >= 0 ? (size_t)reply : (size_t)n;
        if (size > (size_t)n) memset(buffer + n, 0, size - (size_t)n);
        sendto(s, buffer, size, 0, (struct sockaddr*)&peer, length);
    }
}
