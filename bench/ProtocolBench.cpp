// What one exchange costs in the core: building and completing frames, scanning a full receive
// buffer with either extraction, and decoding a read-all reply. Each operation X has a reference
// Memcpy/X: a memcpy of as many bytes as X writes or reads, so that scripts/bench can print the
// two side by side.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

#include "protocol/Extraction.h"
#include "protocol/Frames.h"
#include "protocol/ReadAllDecoding.h"

namespace {

void BuildAndCompleteWriteAll(benchmark::State& s) {
    ntp::ExchangeState state;
    const auto payloads = ntp::DefaultPayloads();
    for (auto _ : s) {
        ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(true), payloads);
        benchmark::DoNotOptimize(ntp::CompleteLanFrame(state));
    }
}
BENCHMARK(BuildAndCompleteWriteAll);

// One parameter command, the gateway address: completed for the serial link and for the LAN link
// (with its password trailer).
void BuildAndCompleteSerialFrame(benchmark::State& s) {
    ntp::ExchangeState state;
    const std::string payload = ntp::EncodeAddress("192", "168", "0", "1");
    for (auto _ : s) {
        ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::Gateway, true),
                               ntp::Command::Gateway, payload);
        benchmark::DoNotOptimize(ntp::CompleteSerialFrame(state));
    }
}
BENCHMARK(BuildAndCompleteSerialFrame);

void BuildAndCompleteLanFrame(benchmark::State& s) {
    ntp::ExchangeState state;
    ntp::SetPassword(state.CurPassword, "Pa$$w0rd");
    const std::string payload = ntp::EncodeAddress("192", "168", "0", "1");
    for (auto _ : s) {
        ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::Gateway, true),
                               ntp::Command::Gateway, payload);
        benchmark::DoNotOptimize(ntp::CompleteLanFrame(state));
    }
}
BENCHMARK(BuildAndCompleteLanFrame);

// The LAN read-all reply: the write-all frame with 0xA0 first, through its end byte.
ntp::ExchangeState WithReadAllReply() {
    ntp::ExchangeState state;
    ntp::BuildWriteAllFrame(state, 0xA0, ntp::DefaultPayloads());
    state.DecodePending = 1;
    const std::size_t n = ntp::CompleteLanFrame(state);
    std::copy_n(state.SendBuf.begin(), n, state.RecvBuf.begin());
    return state;
}

void ExtractSerial(benchmark::State& s) {
    ntp::ExchangeState state = WithReadAllReply();
    for (auto _ : s) {
        ntp::ExtractSerialReply(state);
        benchmark::DoNotOptimize(state.ReplyLen);
    }
}
BENCHMARK(ExtractSerial);

void ExtractLan(benchmark::State& s) {
    ntp::ExchangeState state = WithReadAllReply();
    for (auto _ : s) {
        ntp::ExtractLanReply(state);
        benchmark::DoNotOptimize(state.ReplyLen);
    }
}
BENCHMARK(ExtractLan);

void DecodeReadAll(benchmark::State& s) {
    ntp::ExchangeState state = WithReadAllReply();
    ntp::ExtractLanReply(state);
    for (auto _ : s) benchmark::DoNotOptimize(ntp::DecodeReadAllReply(state, ntp::Link::Lan));
}
BENCHMARK(DecodeReadAll);

// The references: a memcpy of n bytes between two buffers of the exchange state's size.
void Memcpy(benchmark::State& s, std::size_t n) {
    std::array<std::uint8_t, ntp::kRecvBufSize> from{};
    std::array<std::uint8_t, ntp::kRecvBufSize> to{};
    from.fill(0x30);
    for (auto _ : s) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    s.SetLabel(std::to_string(n) + " bytes");
}

std::size_t WriteAllLength() {
    ntp::ExchangeState state;
    ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(true), ntp::DefaultPayloads());
    return ntp::CompleteLanFrame(state);
}
std::size_t GatewayFrameLength(bool lan) {
    ntp::ExchangeState state;
    ntp::SetPassword(state.CurPassword, "Pa$$w0rd");
    ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::Gateway, true), ntp::Command::Gateway,
                           ntp::EncodeAddress("192", "168", "0", "1"));
    return lan ? ntp::CompleteLanFrame(state) : ntp::CompleteSerialFrame(state);
}
std::size_t ReadAllReplyLength() {
    ntp::ExchangeState state = WithReadAllReply();
    ntp::ExtractLanReply(state);
    return state.ReplyLen;
}

// Frames: the bytes they put into SendBuf. Extractions: the bytes they scan. Decoding: the
// extracted reply.
BENCHMARK_CAPTURE(Memcpy, BuildAndCompleteWriteAll, WriteAllLength());
BENCHMARK_CAPTURE(Memcpy, BuildAndCompleteSerialFrame, GatewayFrameLength(false));
BENCHMARK_CAPTURE(Memcpy, BuildAndCompleteLanFrame, GatewayFrameLength(true));
BENCHMARK_CAPTURE(Memcpy, ExtractSerial, ntp::kRecvBufSize);
BENCHMARK_CAPTURE(Memcpy, ExtractLan, ntp::kLanScanLength);
BENCHMARK_CAPTURE(Memcpy, DecodeReadAll, ReadAllReplyLength());

}  // namespace

BENCHMARK_MAIN();
