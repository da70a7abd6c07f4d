# OpenWrt and Debian packages of the release programs (tools/package, tests/package):
#   make packages          -> dist/: an .ipk (opkg) and an .apk (apk-tools v3) for every OpenWrt
#                             arch a program serves (tools/package/arches.sh), a .deb for amd64
#                             and arm64, and dist/SHA256SUMS; every program (release-all)
#   make test-packages     -> part of make test: the mipsel .ipk and .apk and the amd64 .deb,
#                             made twice (the same bytes), installed, run under qemu, removed by
#                             the real opkg, apk and dpkg; the wrong arch refused; lintian
#   make test-packages-all -> every package of make packages through the same round trip, a
#                             second dist compared byte for byte, dpkg refusing arm64 on amd64
#   make feed              -> dist/feed/: the packages of make packages as signed feeds (opkg
#                             and apk per OpenWrt arch, an apt repository for amd64 and arm64)
#                             and the public keys, signed with the keys in FEED_KEYS=DIR
#                             (tools/package/make-keys.sh DIR); without it, with a throwaway set
#                             in the build folder, which the last line says
#   make package-tools     -> opkg, apk-tools and usign built from third_party/ (cached, stamped)
# make test-packages and test-packages-all also take the feeds through the package managers as
# devices configured for them (tests/package/feed.sh): signed path, each refusal, the upgrade to
# the next release, no secret key material, and a second feed made in a copy of the checkout
# compared byte for byte.
# The version is in VERSION; file times are the last commit's (RELEASE_EPOCH).
# (Recursive variables: release.mk, which defines RELEASE_*, is included after this file.)
PKG_TOOLS    = $(RELEASE_DIR)/pkgtools
PKG_TEST_DIR = $(RELEASE_DIR)/packages-test
DIST         = dist
# What make test packages: the programs it builds, one arch of each package format.
PKG_TEST_ONLY = mipsel_24kc amd64
package_env = JOBS=$(RELEASE_JOBS) $(if $(RELEASE_EPOCH),SOURCE_DATE_EPOCH=$(RELEASE_EPOCH))
make_packages = $(package_env) tools/package/make-packages.sh --tools $(abspath $(PKG_TOOLS))
make_feed     = $(package_env) tools/package/make-feed.sh --tools $(abspath $(PKG_TOOLS))
make_keys     = tools/package/make-keys.sh --tools $(PKG_TOOLS)
# The keys that sign dist/feed/: never in the repository (see the README's Install section).
FEED_KEYS      ?=
FEED_TEST_KEYS  = $(RELEASE_DIR)/feed-test-keys
feed_keys       = $(or $(FEED_KEYS),$(FEED_TEST_KEYS))
# A copy of the checkout in $(1)/checkout: the files git knows (and new ones it does not
# ignore), as the work tree has them. The tests make their second set there, at another path.
copy_checkout = rm -rf $(1)/checkout && mkdir -p $(1)/checkout && \
  git ls-files -z --cached --others --exclude-standard | \
  tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C $(1)/checkout

.PHONY: package-tools packages feed test-packages test-packages-all

package-tools: deps
	$(package_env) tools/package/build-tools.sh $(PKG_TOOLS)

packages: release-all package-tools
	rm -rf $(DIST)
	$(make_packages) --release release --out $(DIST) --targets "$(RELEASE_ALL_TARGETS)"
	@cat $(DIST)/SHA256SUMS

feed: packages
	rm -rf $(DIST)/feed
	$(if $(FEED_KEYS),,[ -f $(FEED_TEST_KEYS)/openpgp.pub.gpg ] || \
	  { rm -rf $(FEED_TEST_KEYS) && $(make_keys) $(FEED_TEST_KEYS); })
	$(make_feed) --dist $(DIST) --keys $(feed_keys) --out $(DIST)/feed
	@$(if $(FEED_KEYS),echo "$(DIST)/feed/ is signed with the keys in $(FEED_KEYS).",\
	  echo "This feed is signed with local test keys ($(FEED_TEST_KEYS)), not for publishing:" \
	    "make feed FEED_KEYS=DIR signs with the keys of tools/package/make-keys.sh DIR.")

# The second set (packages and feed) is made in a copy of the checkout, from copies of the
# programs with other file times, at other paths: none of that may reach the bytes.
test-packages: release build package-tools
	rm -rf $(PKG_TEST_DIR) && mkdir -p $(PKG_TEST_DIR)/programs
	cp $(RELEASE_TARGETS:%=release/fxquote-%-linux) $(PKG_TEST_DIR)/programs/
	$(make_packages) --release release --out $(PKG_TEST_DIR)/dist \
	  --targets "$(RELEASE_TARGETS)" --only "$(PKG_TEST_ONLY)"
	$(make_keys) $(PKG_TEST_DIR)/keys
	$(make_feed) --dist $(PKG_TEST_DIR)/dist --keys $(PKG_TEST_DIR)/keys \
	  --out $(PKG_TEST_DIR)/feed >/dev/null
	$(call copy_checkout,$(PKG_TEST_DIR))
	cd $(PKG_TEST_DIR)/checkout && \
	  $(make_packages) --release ../programs --out ../again \
	    --targets "$(RELEASE_TARGETS)" --only "$(PKG_TEST_ONLY)" >/dev/null && \
	  $(make_feed) --dist ../again --keys ../keys --out ../feed-again >/dev/null
	tests/package/run.sh --dist $(PKG_TEST_DIR)/dist --tools $(PKG_TOOLS) --release release \
	  --host-build $(BUILD) --only "$(PKG_TEST_ONLY)" --lintian --reproduce $(PKG_TEST_DIR)/again
	$(package_env) tests/package/feed.sh --feed $(PKG_TEST_DIR)/feed --keys $(PKG_TEST_DIR)/keys \
	  --tools $(PKG_TOOLS) --release release --host-build $(BUILD) \
	  --reproduce $(PKG_TEST_DIR)/feed-again

# Every package and dist/feed/ itself (signed with FEED_KEYS or the test keys).
test-packages-all: feed build
	rm -rf $(PKG_TEST_DIR)-all && mkdir -p $(PKG_TEST_DIR)-all/programs
	cp $(RELEASE_ALL_TARGETS:%=release/fxquote-%-linux) $(PKG_TEST_DIR)-all/programs/
	$(call copy_checkout,$(PKG_TEST_DIR)-all)
	cd $(PKG_TEST_DIR)-all/checkout && \
	  $(make_packages) --release ../programs --out ../again \
	    --targets "$(RELEASE_ALL_TARGETS)" >/dev/null && \
	  $(make_feed) --dist ../again --keys $(abspath $(feed_keys)) --out ../feed-again >/dev/null
	tests/package/run.sh --dist $(DIST) --tools $(PKG_TOOLS) --release release \
	  --host-build $(BUILD) --lintian --reproduce $(PKG_TEST_DIR)-all/again
	$(package_env) tests/package/feed.sh --feed $(DIST)/feed --keys $(feed_keys) --scan $(DIST) \
	  --tools $(PKG_TOOLS) --release release --host-build $(BUILD) \
	  --reproduce $(PKG_TEST_DIR)-all/feed-again

EXTRA_TESTS += test-packages
