/* A bare UDP echo server on a loopback address: the yardstick the simulated clock is measured
 * against. Usage: udp_echo PORT [ADDRESS]; every datagram goes back to its sender as it came. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: udp_echo PORT [ADDRESS]\n");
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
    unsigned char buffer[2048];
    for (;;) {
        struct sockaddr_in peer;
        socklen_t length = sizeof peer;
        ssize_t n = recvfrom(s, buffer, sizeof buffer, 0, (struct sockaddr*)&peer, &length);
        if (n >= 0) sendto(s, buffer, (size_t)n, 0, (struct sockaddr*)&peer, length);
    }
}
