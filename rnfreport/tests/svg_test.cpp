// The pictures parse as XML, and their markers, lines and curves sit where the values put them on the
// axes that their own tick labels draw.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/report.h"
#include "rnfreport/plots.h"
#include "rnfreport/svg.h"
#include "xml.h"

namespace {

using xmlcheck::Element;

class Pictures : public testing::Test {
protected:
    static void SetUpTestSuite() { rec::set_program("rnfreport_tests", rec::Flavour::rnftest); }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

xmlcheck::Document parsed(const std::vector<std::string>& lines) {
    xmlcheck::Document d = xmlcheck::parse(joined(lines));
    EXPECT_EQ(d.error, "");
    if (d.root) {
        EXPECT_EQ(d.root->name, "svg");
    }
    return d;
}

constexpr double tol = 0.02;  // pixels: coordinates are written with two decimals

TEST_F(Pictures, TheCheckerRefusesBrokenDocuments) {
    const char* bad[] = {
        "<svg><g></svg>", "<svg a=\"1\" a=\"2\"/>", "<svg>A & B</svg>", "<svg>a < b</svg>", "<svg x=1/>",
        "<svg/><svg/>", "<svg>&nbsp;</svg>",
    };
    for (const char* b : bad) EXPECT_NE(xmlcheck::parse(b).error, "") << b;
    EXPECT_EQ(xmlcheck::parse("<?xml version=\"1.0\"?>\n<svg a='&lt;&#38;'><!-- c --><g/>t</svg>\n").error, "");
}

TEST_F(Pictures, ComparisonMarkersSitOnTheirValues) {
    const std::vector<rpt::ScatterPoint> pts = {{0.3f, 0.1f, 0.2f}, {1.7f, 2.05f, 0.0f}, {0.0f, 0.45f, 1.2f}};
    rpt::Stat nse;
    nse.value = 0.5123;
    const std::string name = "Plots 3 & 4 <west>";
    const xmlcheck::Document d = parsed(rpt::comparison_picture(name, nse, 6, 12.5f, pts, true));
    ASSERT_TRUE(d.root);
    const Element& svg = *d.root;

    const auto title = svg.all("text", "title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->text, name + ": NSE = 0.512");

    const xmlcheck::Mapping x = xmlcheck::axis(svg, "tick-x", "x");
    const xmlcheck::Mapping y = xmlcheck::axis(svg, "tick-y", "y");
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_TRUE(y.ok) << y.error;
    // Equal axes that hold every value.
    EXPECT_EQ(x.v0, y.v0);
    EXPECT_EQ(x.v1, y.v1);
    EXPECT_LE(x.v0, 0.0);
    EXPECT_GE(x.v1, 2.05);

    const auto plot1 = svg.all("circle", "plot1");
    const auto plot2 = svg.all("rect", "plot2");
    ASSERT_EQ(plot1.size(), pts.size());
    ASSERT_EQ(plot2.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(plot1[i]->num("cx"), x.at(pts[i].observed1), tol) << i;
        EXPECT_NEAR(plot1[i]->num("cy"), y.at(pts[i].predicted), tol) << i;
        EXPECT_NEAR(plot2[i]->num("x") + plot2[i]->num("width") / 2, x.at(pts[i].observed2), tol) << i;
        EXPECT_NEAR(plot2[i]->num("y") + plot2[i]->num("height") / 2, y.at(pts[i].predicted), tol) << i;
    }
    // The 1:1 line runs corner to corner through equal values.
    const auto one = svg.all("line", "one-to-one");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0]->num("x1"), x.at(x.v0), tol);
    EXPECT_NEAR(one[0]->num("y1"), y.at(x.v0), tol);
    EXPECT_NEAR(one[0]->num("x2"), x.at(x.v1), tol);
    EXPECT_NEAR(one[0]->num("y2"), y.at(x.v1), tol);

    // One plot: no squares; an undefined NSE is named with its reason.
    rpt::Stat none;
    none.undefined = "only one event-plot";
    const xmlcheck::Document one_plot = parsed(rpt::comparison_picture("", none, 1, std::nullopt, {pts[0]}, false));
    ASSERT_TRUE(one_plot.root);
    EXPECT_TRUE(one_plot.root->all("rect", "plot2").empty());
    EXPECT_EQ(one_plot.root->all("circle", "plot1").size(), 1u);
    EXPECT_EQ(one_plot.root->all("text", "title")[0]->text,
              "(run without a name): NSE = undefined (only one event-plot)");
}

TEST_F(Pictures, SlopePanelsShowThePassesAndTheFittedSlope) {
    rpt::SlopeTable ln{};
    for (auto& m : ln) m.fill(-99.0f);
    rpt::Coefficients a{};
    for (int i = 0; i < rpt::n_passes; ++i) {
        const float ks = static_cast<float>(5 * i + 1);
        const std::size_t p = static_cast<std::size_t>(i);
        ln[0][p] = -0.04f * ks + 0.02f * static_cast<float>(i % 2);  // January: all ten passes
        ln[1][p] = i == 0 ? -99.0f : -0.5f - 0.01f * ks;               // February: none in pass 1
        ln[2][p] = i == 6 ? -99.0f : -0.02f * ks;                      // March: none in pass 7
    }                                                                  // April to December: no slope at all
    a[0] = -0.0400f;
    a[1] = 0.0f;
    a[2] = -0.0200f;
    const xmlcheck::Document d = parsed(rpt::slope_picture("run", ln, a));
    ASSERT_TRUE(d.root);

    struct Expect {
        int month;
        std::size_t in_fit, unused;
    };
    for (const Expect e : {Expect{1, 10, 0}, Expect{2, 0, 9}, Expect{3, 6, 3}, Expect{4, 0, 0}}) {
        SCOPED_TRACE(e.month);
        const Element* panel = d.root->by_id("month-" + std::to_string(e.month));
        ASSERT_NE(panel, nullptr);
        const xmlcheck::Mapping x = xmlcheck::axis(*panel, "tick-x", "x");
        const xmlcheck::Mapping y = xmlcheck::axis(*panel, "tick-y", "y");
        ASSERT_TRUE(x.ok) << x.error;
        ASSERT_TRUE(y.ok) << y.error;
        const auto used = panel->all("circle", "pass");
        const auto unused = panel->all("circle", "pass-unused");
        ASSERT_EQ(used.size(), e.in_fit);
        ASSERT_EQ(unused.size(), e.unused);

        // The points, in pass order, -99 left out.
        const auto& row = ln[static_cast<std::size_t>(e.month - 1)];
        std::vector<const Element*> points(used.begin(), used.end());
        points.insert(points.end(), unused.begin(), unused.end());
        std::size_t k = 0;
        double sx = 0, sy = 0;
        for (int i = 0; i < rpt::n_passes; ++i) {
            const float v = row[static_cast<std::size_t>(i)];
            if (v == -99.0f) continue;
            ASSERT_LT(k, points.size());
            EXPECT_NEAR(points[k]->num("cx"), x.at(5 * i + 1), tol);
            EXPECT_NEAR(points[k]->num("cy"), y.at(v), tol);
            if (k < e.in_fit) {
                sx += 5 * i + 1;
                sy += v;
            }
            ++k;
        }
        const auto fit = panel->all("line", "fit");
        if (e.in_fit == 0) {
            EXPECT_TRUE(fit.empty());
            continue;
        }
        // The line has slope a in value terms and passes through the centroid of the fitted passes.
        ASSERT_EQ(fit.size(), 1u);
        auto value_x = [&](double p) { return x.v0 + (p - x.p0) * (x.v1 - x.v0) / (x.p1 - x.p0); };
        auto value_y = [&](double p) { return y.v0 + (p - y.p0) * (y.v1 - y.v0) / (y.p1 - y.p0); };
        const double k1 = value_x(fit[0]->num("x1")), v1 = value_y(fit[0]->num("y1"));
        const double k2 = value_x(fit[0]->num("x2")), v2 = value_y(fit[0]->num("y2"));
        const double slope = (v2 - v1) / (k2 - k1);
        EXPECT_NEAR(slope, a[static_cast<std::size_t>(e.month - 1)], 2e-4);
        const double cx = sx / static_cast<double>(e.in_fit), cy = sy / static_cast<double>(e.in_fit);
        EXPECT_NEAR(v1 + slope * (cx - k1), cy, 2e-3);
    }
    EXPECT_EQ(d.root->by_id("month-4")->all("text", "note").size(), 1u);
}

TEST_F(Pictures, ScanCurvesFollowTheGrid) {
    rpt::Scan s;
    for (int i = 0; i <= rpt::scan_steps; ++i) {
        rpt::ScanPoint p;
        p.ks = 0.5f * static_cast<float>(i);
        const double d = (p.ks - 20.0) / 10.0;
        p.fit.rmse.value = 0.2 + 0.1 * d * d;
        p.fit.nse.value = 0.8 - 0.3 * d * d;
        s.grid.push_back(p);
    }
    s.best_rmse = 40;
    s.best_nse = 40;
    rpt::ScanPoint run = s.grid[25];
    s.run = run;  // Ks 12.5
    const xmlcheck::Document d = parsed(rpt::scan_picture("run", s));
    ASSERT_TRUE(d.root);

    for (const char* id : {"rmse-panel", "nse-panel"}) {
        SCOPED_TRACE(id);
        const bool rmse = id[0] == 'r';
        const Element* panel = d.root->by_id(id);
        ASSERT_NE(panel, nullptr);
        const xmlcheck::Mapping x = xmlcheck::axis(*panel, "tick-x", "x");
        const xmlcheck::Mapping y = xmlcheck::axis(*panel, "tick-y", "y");
        ASSERT_TRUE(x.ok && y.ok) << x.error << y.error;
        const auto curve = panel->all("polyline", rmse ? "rmse" : "nse");
        ASSERT_EQ(curve.size(), 1u);
        std::vector<std::pair<double, double>> pts;
        std::string p = curve[0]->attr("points");
        for (std::size_t at = 0; at < p.size();) {
            const std::size_t comma = p.find(',', at);
            const std::size_t space = std::min(p.find(' ', comma), p.size());
            pts.emplace_back(std::stod(p.substr(at, comma - at)), std::stod(p.substr(comma + 1, space - comma - 1)));
            at = space + 1;
        }
        ASSERT_EQ(pts.size(), s.grid.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const rpt::Fit& f = s.grid[i].fit;
            EXPECT_NEAR(pts[i].first, x.at(s.grid[i].ks), tol);
            EXPECT_NEAR(pts[i].second, y.at(rmse ? f.rmse.value : f.nse.value), tol);
        }
        const auto best = panel->all("circle", "best");
        ASSERT_EQ(best.size(), 1u);
        EXPECT_NEAR(best[0]->num("cx"), x.at(20.0), tol);
        const auto line = panel->all("line", "run-ks");
        ASSERT_EQ(line.size(), 1u);
        EXPECT_NEAR(line[0]->num("x1"), x.at(12.5), tol);
        const auto mark = panel->all("circle", "run");
        ASSERT_EQ(mark.size(), 1u);
        EXPECT_NEAR(mark[0]->num("cy"), y.at(rmse ? run.fit.rmse.value : run.fit.nse.value), tol);
    }

    // NSE without a value anywhere: no curve, the reason instead.
    for (rpt::ScanPoint& p : s.grid) p.fit.nse = rpt::Stat{0.0, "all observed runoff is equal (0.00 cm)"};
    s.best_nse.reset();
    s.run->fit.nse = s.grid[0].fit.nse;
    const xmlcheck::Document flat = parsed(rpt::scan_picture("run", s));
    ASSERT_TRUE(flat.root);
    const Element* nse = flat.root->by_id("nse-panel");
    EXPECT_TRUE(nse->all("polyline").empty());
    ASSERT_EQ(nse->all("text", "note").size(), 1u);
    EXPECT_EQ(nse->all("text", "note")[0]->text, "NSE undefined: all observed runoff is equal (0.00 cm)");
}

TEST_F(Pictures, AxesCoverTheirRangeInRoundSteps) {
    // Each range is covered by 2 to 6 intervals of a round step (1, 2, 2.5 or 5 times a power of ten),
    // from a multiple of the step to a multiple of the step, with labels that read back as the ticks.
    const std::pair<double, double> ranges[] = {
        {0.0, 2.33}, {-2.9, -0.01}, {0.0, 50.0}, {0.158, 0.536}, {0.0, 0.0}, {-0.9, 0.6}, {-99.0, 3.5},
        {0.0, 0.0042}, {1234.0, 1234.0}, {-0.5, -0.5},
    };
    for (const auto& [lo, hi] : ranges) {
        SCOPED_TRACE(std::to_string(lo) + " to " + std::to_string(hi));
        const rpt::svg::Axis a = rpt::svg::nice_axis(lo, hi, 0, 100);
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
            EXPECT_NEAR(std::round(v / a.step) * a.step, v, 1e-9 * a.step);
            EXPECT_NEAR(std::stod(a.label(v)), v, 1e-9 * a.step) << a.label(v);
            if (std::fabs(v) < 1e-9 * a.step) {
                EXPECT_NE(a.label(v).front(), '-') << "a tick at zero shows a sign";
            }
        }
    }
}

}  // namespace
