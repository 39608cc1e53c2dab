// The SVG writer: each element's exact text in the number form its picture chose, text and hover text
// escaped, a picture file and the same picture inside a page, and axes in round steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "records/svg.h"

namespace {

namespace svg = rec::svg;

std::string one_decimal(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}
std::string two_decimals(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}
std::string with_decimals(double v, int d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", d, v);
    return b;
}

TEST(Pen, ElementsInTheNumberFormOfTheirPicture) {
    const svg::Pen page(one_decimal), file(two_decimals);
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {page.start(490, 320, 11),
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"490.0\" height=\"320.0\" font-family=\"sans-serif\" "
         "font-size=\"11\">"},
        {svg::Pen::end(), "</svg>"},
        {page.text(260, 314, "clay (%) & <sand>", "text-anchor=\"middle\""),
         "<text x=\"260.0\" y=\"314.0\" text-anchor=\"middle\">clay (%) &amp; &lt;sand&gt;</text>"},
        {file.text(1.005, -0.5, "a \"b\""), "<text x=\"1.00\" y=\"-0.50\">a &quot;b&quot;</text>"},
        // A y-axis title turned about its anchor; a size given as text stands as it is.
        {page.upright_text("12", 150, "sites", "text-anchor=\"middle\""),
         "<text x=\"12\" y=\"150.0\" text-anchor=\"middle\" transform=\"rotate(-90 12 150.0)\">sites</text>"},
        {file.upright_text(44, 7.125, "ln", ""), "<text x=\"44.00\" y=\"7.12\" transform=\"rotate(-90 44.00 7.12)\">ln</text>"},
        {page.line(50, 280, 470.04, 280, "stroke=\"black\""),
         "<line x1=\"50.0\" y1=\"280.0\" x2=\"470.0\" y2=\"280.0\" stroke=\"black\"/>"},
        // Bars with and without hover text; the hover text escaped.
        {page.rect(51, 193.33, 18, 86.67, "fill=\"#4a7fb5\"", "NSE 0.0 to 0.1: 1 sites"),
         "<rect x=\"51.0\" y=\"193.3\" width=\"18.0\" height=\"86.7\" fill=\"#4a7fb5\"><title>NSE 0.0 to 0.1: 1 sites</title></rect>"},
        {file.rect("-3.5", "-3.5", "7", "7", "fill=\"none\""),
         "<rect x=\"-3.5\" y=\"-3.5\" width=\"7\" height=\"7\" fill=\"none\"/>"},
        {page.circle(379, 67.69, "3", "fill=\"#c0504d\"", "a&b <c>\n"),
         "<circle cx=\"379.0\" cy=\"67.7\" r=\"3\" fill=\"#c0504d\"><title>a&amp;b &lt;c&gt;&#10;</title></circle>"},
        {file.circle(10, 20, 4, "class=\"plot1\""), "<circle cx=\"10.00\" cy=\"20.00\" r=\"4.00\" class=\"plot1\"/>"},
        {file.polyline({{1, 2}, {3.5, -4.25}}, "stroke=\"red\""),
         "<polyline points=\"1.00,2.00 3.50,-4.25\" fill=\"none\" stroke=\"red\"/>"},
        {file.polyline({}, "stroke=\"red\""), ""},
        {file.moved(16.5, 40, "<g/>"), "<g transform=\"translate(16.50 40.00)\"><g/></g>"},
        {svg::Pen::open_group(svg::attr("id", "month-1")) + svg::Pen::close_group(), "<g id=\"month-1\"></g>"},
        // A data-* attribute whose value holds markup and quotes.
        {svg::attr("data-day", "2021-03-04 \"wet\" & <cold>"), "data-day=\"2021-03-04 &quot;wet&quot; &amp; &lt;cold&gt;\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Doc, AFileOfItsOwnAndTheSamePictureInsideAPage) {
    svg::Doc doc(200, 100, two_decimals, with_decimals);
    doc.rect(10, 10, 20.5, 30, "class=\"bar\"", "3 days");
    doc.polyline({}, "stroke=\"red\"");  // no points: no element
    doc.open_group("class=\"g\"");
    doc.text(5, 6, "x < y");
    doc.close_group();
    doc.set_height(120);
    const std::vector<std::string> want = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\" viewBox=\"0 0 200 120\" "
        "font-family=\"sans-serif\" font-size=\"13\">",
        "<rect x=\"0\" y=\"0\" width=\"200\" height=\"120\" fill=\"white\"/>",
        "<rect x=\"10.00\" y=\"10.00\" width=\"20.50\" height=\"30.00\" class=\"bar\"><title>3 days</title></rect>",
        "<g class=\"g\">",
        "<text x=\"5.00\" y=\"6.00\">x &lt; y</text>",
        "</g>",
        "</svg>",
    };
    EXPECT_EQ(doc.lines(), want);
    std::vector<std::string> page(want.begin() + 1, want.end());
    page[0] = "<svg id=\"rain-&quot;1&quot;\" " + want[1].substr(5);
    EXPECT_EQ(svg::inlined(doc.lines(), "rain-\"1\""), page);
}

TEST(Doc, AxesLabelTheirTicksInTheLabelFormOfThePicture) {
    svg::Doc doc(300, 300, two_decimals, with_decimals);
    doc.axes(svg::nice_axis(0, 1, 50, 250), svg::nice_axis(-0.5, 0.5, 250, 50), "rain, mm", "days");
    std::vector<std::string> xlabels, ylabels;
    for (const std::string& l : doc.lines()) {
        const std::size_t open = l.find('>'), close = l.find("</text>");
        if (close == std::string::npos) continue;
        const std::string text = l.substr(open + 1, close - open - 1);
        if (l.find("class=\"tick-x\"") != std::string::npos) xlabels.push_back(text);
        if (l.find("class=\"tick-y\"") != std::string::npos) ylabels.push_back(text);
        if (text == "days") {
            EXPECT_NE(l.find("transform=\"rotate(-90 4.00 150.00)\""), std::string::npos) << l;
        }
    }
    EXPECT_EQ(xlabels, (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
    EXPECT_EQ(ylabels, (std::vector<std::string>{"-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6"}));
}

TEST(Axes, ValuesBeyondAnyScale) {
    // Infinite or NaN ends, or a span that overflows: a finite unit axis with a few ticks.
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> ranges[] = {{-inf, 1.0}, {0.0, inf}, {NAN, 2.0}, {-1e308, 1e308}};
    for (const auto& [lo, hi] : ranges) {
        const svg::Axis a = svg::nice_axis(lo, hi, 0, 100);
        EXPECT_EQ(a.lo, 0.0);
        EXPECT_EQ(a.hi, 1.0);
        EXPECT_LE(a.ticks().size(), 7u);
    }
}

TEST(Axes, CoverTheirRangeInRoundSteps) {
    // Each range is covered by 2 to 6 intervals of a round step (1, 2, 2.5 or 5 times a power of ten),
    // from a multiple of the step to a multiple of the step, with labels that read back as the ticks.
    const std::pair<double, double> ranges[] = {
        {0.0, 2.33}, {-2.9, -0.01}, {0.0, 50.0}, {0.158, 0.536}, {0.0, 0.0}, {-0.9, 0.6}, {-99.0, 3.5},
        {0.0, 0.0042}, {1234.0, 1234.0}, {-0.5, -0.5},
    };
    for (const auto& [lo, hi] : ranges) {
        SCOPED_TRACE(std::to_string(lo) + " to " + std::to_string(hi));
        const svg::Axis a = svg::nice_axis(lo, hi, 0, 100);
        EXPECT_LE(a.lo, lo);
        EXPECT_GE(a.hi, hi);
        EXPECT_LT(a.lo, a.hi);
        const double mag = std::pow(10.0, std::floor(std::log10(a.step) + 1e-9));
        const double m = a.step / mag;
        EXPECT_TRUE(std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 2.5) < 1e-9 ||
                    std::fabs(m - 5) < 1e-9)
            << a.step;
        const std::vector<double> t = a.ticks();
        EXPECT_GE(t.size(), 3u);
        EXPECT_LE(t.size(), 7u);
        EXPECT_NEAR(t.front(), a.lo, 1e-9 * a.step);
        EXPECT_NEAR(t.back(), a.hi, 1e-9 * a.step);
        for (double v : t) {
            const std::string label = a.label(v, with_decimals);
            EXPECT_NEAR(std::round(v / a.step) * a.step, v, 1e-9 * a.step);
            EXPECT_NEAR(std::stod(label), v, 1e-9 * a.step) << label;
            // A tick at zero is zero itself, not a remainder that a label would show as "-0.0".
            if (std::fabs(v) < 1e-9 * a.step) {
                EXPECT_NE(label.front(), '-') << "a tick at zero shows a sign";
            }
        }
    }
}

}  // namespace
