// What one exchange costs in the core: building and completing the longest frame, scanning a
// full receive buffer with either extraction, and decoding a read-all reply.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "protocol/Extraction.h"
#include "protocol/Frames.h"
#include "protocol/ReadAllDecoding.h"

namespace {

std::array<std::string, 12> Payloads() {
    return {ntp::EncodeAddress("192", "168", "0", "1"), ntp::EncodeAddress("255", "255", "255", "0"),
            ntp::EncodeAddress("192", "168", "0", "60"), ntp::EncodeAddress("51", "145", "123", "29"),
            ntp::EncodeSigned("0"), ntp::EncodeZeroPadded("3600", 5), ntp::EncodeZeroPadded("43200", 5),
            ntp::EncodeSigned("0"), ntp::EncodeTimeOfDay(8, 0, 0), ntp::EncodeTimeOfDay(19, 0, 0),
            ntp::EncodeZeroPadded("25", 3), ntp::EncodeZeroPadded("5", 3)};
}

void BuildAndCompleteWriteAll(benchmark::State& s) {
    ntp::ExchangeState state;
    const auto payloads = Payloads();
    for (auto _ : s) {
        ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(true), payloads);
        benchmark::DoNotOptimize(ntp::CompleteLanFrame(state));
    }
}
BENCHMARK(BuildAndCompleteWriteAll);

// The LAN read-all reply: the write-all frame with 0xA0 first, through its end byte.
ntp::ExchangeState WithReadAllReply() {
    ntp::ExchangeState state;
    ntp::BuildWriteAllFrame(state, 0xA0, Payloads());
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

}  // namespace

BENCHMARK_MAIN();
