// The preview's Markdown page of a 1 MiB document (preview/markdown-page) beside cmark-gfm's own
// HTML renderer with the same extensions (preview/cmark-gfm-html, the peer: the same parser
// without the escaping walk, the link and image rules and the page head), and the gallery's
// stream framer over 4 MiB of output holding one blob frame every 4 KiB (preview/gallery-framer)
// beside a plain copy of the same reads (preview/copy-baseline, its floor).

#include "app/features/gallery/TerminalGalleryFramer.h"
#include "app/features/preview/TerminalMarkdownRenderer.h"

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace corvane;

std::string document()
{
    std::string text;
    for (int i = 0; text.size() < 1'048'576; ++i) {
        text += "## Section " + std::to_string(i)
                + "\n\nSome *emphasis*, `code`, ~~gone~~ and a [link](https://example.com/" + std::to_string(i)
                + ") with <b>raw</b> & text.\n\n| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| x | y | z "
                  "|\n\n- [x] done\n- [ ] open\n  1. nested\n\n```sh\nmake test JOBS=6\n```\n\n> quoted "
                  "https://auto.example.org\n\n";
    }
    return text;
}

void markdownPage(benchmark::State& state)
{
    const std::string text = document();
    for (auto _ : state) {
        TerminalMarkdownRenderer renderer(std::nullopt, {});
        benchmark::DoNotOptimize(TerminalMarkdownRenderer::page(renderer.renderDocument(text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void cmarkHtml(benchmark::State& state)
{
    const std::string text = document();
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                           cmark_parser_free);
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
            cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
        cmark_parser_feed(parser.get(), text.data(), text.size());
        cmark_node* root = cmark_parser_finish(parser.get());
        char* html = cmark_render_html(root, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser.get()));
        benchmark::DoNotOptimize(html);
        std::free(html);
        cmark_node_free(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::string framedOutput()
{
    std::string output;
    const std::string line = "building target " + std::string(60, 'x') + "\r\n";
    while (output.size() < 4 * 1'048'576) {
        while (output.size() % 4096 < 4096 - 512)
            output += line;
        output += "\x1b]7771;v=1;blob;img-1;0;1;" + std::string(300, 'A') + "\a";
    }
    return output;
}

void galleryFramer(benchmark::State& state)
{
    const std::string output = framedOutput();
    for (auto _ : state) {
        TerminalGalleryFramer framer;
        // In the pieces a pty read delivers.
        for (std::size_t at = 0; at < output.size(); at += 16'384)
            benchmark::DoNotOptimize(framer.consume(std::string_view(output).substr(at, 16'384), 0.0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

void copyBaseline(benchmark::State& state)
{
    const std::string output = framedOutput();
    for (auto _ : state) {
        std::string passthrough;
        for (std::size_t at = 0; at < output.size(); at += 16'384)
            passthrough.append(std::string_view(output).substr(at, 16'384));
        benchmark::DoNotOptimize(passthrough);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

} // namespace

BENCHMARK(markdownPage)->Name("preview/markdown-page")->Unit(benchmark::kMillisecond);
BENCHMARK(cmarkHtml)->Name("preview/cmark-gfm-html")->Unit(benchmark::kMillisecond);
BENCHMARK(galleryFramer)->Name("preview/gallery-framer")->Unit(benchmark::kMillisecond);
BENCHMARK(copyBaseline)->Name("preview/copy-baseline")->Unit(benchmark::kMillisecond);
