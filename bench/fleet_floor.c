/* The floor of bench/fleet: the least a program can do to read COUNT clocks at FIRST, FIRST+1 ...
 * (IPv4, host byte order) on PORT over UDP. One socket with room for every reply
 * (SO_RCVBUFFORCE, as root; SO_RCVBUF as far as the system allows otherwise), every read-all sent
 * at once (IN_FLIGHT 0) or IN_FLIGHT at a time, the replies counted by their source address; a
 * request without a reply after 200 ms is sent again. It ends when every clock has answered
 * (status 0) or after TIMEOUT_MS without a new reply (status 1; how many answered on stderr).
 *
 *   fleet_floor PORT FIRST COUNT [IN_FLIGHT [TIMEOUT_MS]] */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static double Seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static const unsigned char kReadAll[5] = {0xA0, 0x30, 0x30, 0x41, 0xFF};
/* What one queued reply takes of a receive buffer on loopback (the datagram and its bookkeeping).
 */
enum { kBytesPerReply = 2304 };

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: fleet_floor PORT FIRST COUNT [IN_FLIGHT [TIMEOUT_MS]]\n");
        return 2;
    }
    const unsigned short port = (unsigned short)atoi(argv[1]);
    const unsigned long first = strtoul(argv[2], NULL, 10);
    const long count = atol(argv[3]);
    long inFlight = argc > 4 ? atol(argv[4]) : 0;
    const double timeout = (argc > 5 ? atof(argv[5]) : 500) / 1000.0;
    if (count <= 0) return 2;
    if (inFlight <= 0 || inFlight > count) inFlight = count;

    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const long room =
        inFlight * kBytesPerReply > (1L << 30) ? (1L << 30) : inFlight * kBytesPerReply;
    const int buffer = (int)(room < 256 * 1024 ? 256 * 1024 : room);
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    char* answered = calloc((size_t)count, 1);
    double* sentAt = calloc((size_t)count, sizeof *sentAt);
    if (s < 0 || !answered || !sentAt) return 2;

    long next = 0, outstanding = 0, done = 0;
    double lastReply = Seconds();
    unsigned char reply[2048];
    while (done < count) {
        for (; outstanding < inFlight && next < count; ++next, ++outstanding) {
            struct sockaddr_in to = {0};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl((unsigned int)(first + (unsigned long)next));
            while (sendto(s, kReadAll, sizeof kReadAll, 0, (struct sockaddr*)&to, sizeof to) < 0) {
                struct pollfd w = {s, POLLOUT, 0};
                poll(&w, 1, 10);
            }
            sentAt[next] = Seconds();
        }
        struct pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, 20) == 0) {
            const double now = Seconds();
            if (now - lastReply > timeout) break;
            for (long i = 0; i < next; ++i) {
                if (answered[i] || now - sentAt[i] < 0.2) continue;
                struct sockaddr_in to = {0};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                to.sin_addr.s_addr = htonl((unsigned int)(first + (unsigned long)i));
                sendto(s, kReadAll, sizeof kReadAll, 0, (struct sockaddr*)&to, sizeof to);
                sentAt[i] = now;
            }
            continue;
        }
        for (;;) {
            struct sockaddr_in from;
            socklen_t length = sizeof from;
            if (recvfrom(s, reply, sizeof reply, 0, (struct sockaddr*)&from, &length) < 0) break;
            const unsigned long i = ntohl(from.sin_addr.s_addr) - first;
            if (i < (unsigned long)count && !answered[i]) {
                answered[i] = 1;
                ++done;
                --outstanding;
                lastReply = Seconds();
            }
        }
    }
    close(s);
    if (done < count) fprintf(stderr, "fleet_floor: %ld of %ld answered\n", done, count);
    return done == count ? 0 : 1;
}
