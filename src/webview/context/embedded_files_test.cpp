/*
 * Tests path-to-key normalisation, the lookup fallback order, content types by extension, and the
 * generated table. Every entry of that table must decompress to its recorded size, the shell and
 * both icons must be present, and the default icon's pixels are checked.
 */
#include "webview/context/embedded_files.h"

#include <gtest/gtest.h>

#include <array>

#include "webview/context/app_context.h"

namespace tarnwick::webview {
namespace {

TEST(EmbeddedFiles, TurnsRequestPathsIntoKeys) {
  // These cases cover a trailing slash, dropped "." and empty components, a backslash separator, a
  // decoded UTF-8 escape, a short escape kept literally, and a query being cut.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/", "/assets"},
      {"/./assets//app.js", "/assets/app.js"},
      {"/assets\\app.js", "/assets/app.js"},
      {"/caf%C3%A9.svg", "/café.svg"},
      {"/a%2", "/a%2"},
      {"/settings?tab=1", "/settings"},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(request_key(path), key);
  }
}

TEST(EmbeddedFiles, FindsTheKeyThenHtmlThenIndexThenTheShell) {
  // Only keys matter to find_file, so every entry shares a one-byte dummy stream with plain size
  // 0.
  static constexpr std::array<unsigned char, 1> k_none{};
  const EmbeddedFile table[] = {
      {"/index.html", k_none, 0},
      {"/about.html", k_none, 0},
      {"/docs/index.html", k_none, 0},
      {"/claw.svg", k_none, 0},
  };
  // "/docs/" reaches "/docs/index.html" because its trailing slash is removed before the
  // candidates are tried.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/claw.svg", "/claw.svg"},     {"/about", "/about.html"},        {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"}, {"/no/such/file", "/index.html"}, {"/", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    const EmbeddedFile* f = find_file(table, path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->key, key);
  }
  // Dropping the first entry removes "/index.html", so an unknown path has no shell to fall back
  // on.
  EXPECT_EQ(find_file(std::span(table).subspan(1), "/nothing"), nullptr);
}

TEST(EmbeddedFiles, NamesContentTypesByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},           {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},  {"/claw.svg", "image/svg+xml"},
      {"/x.bin", "application/octet-stream"}, {"/html", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path), type) << path;
  }
}

TEST(EmbeddedFiles, BuiltTableHoldsTheShellAndIconsAndEveryEntryDecompressesToItsSize) {
  const auto files = embedded_files();
  bool shell = false;
  bool claw = false;
  bool icon = false;
  for (const EmbeddedFile& f : files) {
    SCOPED_TRACE(f.key);
    // Every entry is decompressed, so a corrupt or mis-sized entry anywhere fails the test.
    auto plain = decompress(f);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->size(), f.plain_size);
    if (f.key == "/index.html") {
      shell = true;
      // The root the script draws into holds the splash that the shell paints before it runs.
      EXPECT_NE(plain->find("<div id=\"root\">"), std::string::npos);
      EXPECT_NE(plain->find("data-splash=\"shell\""), std::string::npos);
      EXPECT_NE(plain->find("<html lang=\"zh-CN\">"), std::string::npos);
    }
    claw = claw || f.key == "/claw.svg";
    icon = icon || f.key == "/tk-icon.svg";
    // Any file under /assets/ must have a dash in its key.
    if (f.key.starts_with("/assets/")) {
      // Built names carry their content hash: index-<hash>.js.
      EXPECT_NE(f.key.find('-'), std::string_view::npos);
    }
  }
  EXPECT_TRUE(shell && claw && icon);

  // A copy of the first entry claims one byte more than its stream holds, which must be refused.
  EmbeddedFile broken = files.front();
  broken.plain_size += 1;
  EXPECT_FALSE(decompress(broken));
}

TEST(EmbeddedFiles, DefaultIconIsAnOrangeSquareWithTransparentCorners) {
  const auto px = default_icon_rgba();
  // 32 x 32 pixels at 4 bytes each gives 4096 bytes.
  ASSERT_EQ(px.size(), 32U * 32U * 4U);
  // Byte 3 is the alpha of the top-left pixel.
  EXPECT_LT(px[3], 40);  // top-left corner: outside the rounded square
  // A pixel near the edge's middle is the orange #f97316, opaque.
  const std::size_t i = (16 * 32 + 1) * 4;
  EXPECT_NEAR(px[i], 0xf9, 8);
  EXPECT_NEAR(px[i + 1], 0x73, 8);
  EXPECT_NEAR(px[i + 2], 0x16, 8);
  EXPECT_EQ(px[i + 3], 255);
}

}  // namespace
}  // namespace tarnwick::webview
