"""Keys, seed phrases and the hand-written encodings, each on its published test vectors: Base58
(Bitcoin Core's base58_encode_decode), CashAddr (its specification's tables), BIP32 (test vectors
1 and 2), BIP39 (the reference English vectors, passphrase "TREZOR") and the BCH receiving path."""
import unittest

from wisps_backend import base58, cashaddr, hd, keys

H = 0x80000000

BASE58 = [
    ("", ""), ("61", "2g"), ("626262", "a3gV"), ("636363", "aPEr"),
    ("73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"),
    ("00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"),
    ("516b6fcd0f", "ABnLTmg"), ("bf4f89001e670274dd", "3SEo3LWLoPntC"), ("572e4794", "3EFU7m"),
    ("ecac89cad93923c02321", "EJDM8drfXA6uyA"), ("10c8511e", "Rt5zm"), ("00000000000000000000", "1111111111"),
]

CASHADDR = [  # size, type, address, payload
    (20, 0, "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2", "F5BF48B397DAE70BE82B3CCA4793F8EB2B6CDAC9"),
    (20, 1, "bchtest:pr6m7j9njldwwzlg9v7v53unlr4jkmx6eyvwc0uz5t", "F5BF48B397DAE70BE82B3CCA4793F8EB2B6CDAC9"),
    (20, 1, "pref:pr6m7j9njldwwzlg9v7v53unlr4jkmx6ey65nvtks5", "F5BF48B397DAE70BE82B3CCA4793F8EB2B6CDAC9"),
    (24, 0, "bitcoincash:q9adhakpwzztepkpwp5z0dq62m6u5v5xtyj7j3h2ws4mr9g0",
     "7ADBF6C17084BC86C1706827B41A56F5CA32865925E946EA"),
    (24, 1, "bchtest:p9adhakpwzztepkpwp5z0dq62m6u5v5xtyj7j3h2u94tsynr",
     "7ADBF6C17084BC86C1706827B41A56F5CA32865925E946EA"),
    (28, 0, "bitcoincash:qgagf7w02x4wnz3mkwnchut2vxphjzccwxgjvvjmlsxqwkcw59jxxuz",
     "3A84F9CF51AAE98A3BB3A78BF16A6183790B18719126325BFC0C075B"),
    (28, 1, "bchtest:pgagf7w02x4wnz3mkwnchut2vxphjzccwxgjvvjmlsxqwkcvs7md7wt",
     "3A84F9CF51AAE98A3BB3A78BF16A6183790B18719126325BFC0C075B"),
    # The token-aware form of the first address (type 2), as the upgrade's notes give it.
    (20, 2, "bitcoincash:zr6m7j9njldwwzlg9v7v53unlr4jkmx6eycnjehshe", "F5BF48B397DAE70BE82B3CCA4793F8EB2B6CDAC9"),
]

LEGACY = [  # legacy Base58Check address, its CashAddr form
    ("1BpEi6DfDAUFd7GtittLSdBeYJvcoaVggu", "bitcoincash:qpm2qsznhks23z7629mms6s4cwef74vcwvy22gdx6a"),
    ("1KXrWXciRDZUpQwQmuM1DbwsKDLYAYsVLR", "bitcoincash:qr95sy3j9xwd2ap32xkykttr4cvcu7as4y0qverfuy"),
    ("3CWFddi6m4ndiGyKqzYvsFYagqDLPVMTzC", "bitcoincash:ppm2qsznhks23z7629mms6s4cwef74vcwvn0h829pq"),
]

BIP32 = [  # seed, [(path, xpub, xprv)]
    ("000102030405060708090a0b0c0d0e0f", [
        ((), "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8",
         "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi"),
        ((H,), "xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTsfTFUHCdrfp1bgwQ9xv5ski8PX9rL2dZXvgGDnw",
         "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZG7XnxHrnYeSvkzY7d2bhkJ7"),
        ((H, 1), "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7Wf5uMash7SyYq527Hqck2AxYysAA7xmALppuCkwQ",
         "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY3H2EU4pWcQDnRnrVA1xe8fs"),
        ((H, 1, 2 | H), "xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2dFDFGTsxxpG5uJh7n7epu4trkrX7x7DogT5Uv6fcLW5",
         "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQSAewRiNMjANTtpgP4mLTj34bhnZX7UiM"),
        ((H, 1, 2 | H, 2), "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV",
         "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtdrbdqqsunu5Mm3wDvUAKRHSC34sJ7in334"),
        ((H, 1, 2 | H, 2, 1000000000),
         "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2UaFcxupHiYkro49S8yGasTvXEYBVPamhGW6cFJodrTHy",
         "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruoUihUZREPSL39UNdE3BBDu76"),
    ]),
    ("fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a5754514e4b484542", [
        ((), "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB",
         "xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8NSpSBHNqPqm55Qn3LqFtT2emdEXVYsCzC2U"),
        ((0,), "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH",
         "xprv9vHkqa6EV4sPZHYqZznhT2NPtPCjKuDKGY38FBWLvgaDx45zo9WQRUT3dKYnjwih2yJD9mkrocEZXo1ex8G81dwSM1fwqWpWkeS3v86pgKt"),
        ((0, 2147483647 | H),
         "xpub6ASAVgeehLbnwdqV6UKMHVzgqAG8Gr6riv3Fxxpj8ksbH9ebxaEyBLZ85ySDhKiLDBrQSARLq1uNRts8RuJiHjaDMBU4Zn9h8LZNnBC5y4a",
         "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg2mUCTAwCd6vnxVrcjfy2kRgVsFawNzmjuHc2YmYRmagcEPdU9"),
        ((0, 2147483647 | H, 1, 2147483646 | H, 2),
         "xpub6FnCn6nSzZAw5Tw7cgR9bi15UV96gLZhjDstkXXxvCLsUXBGXPdSnLFbdpq8p9HmGsApME5hQTZ3emM2rnY5agb9rXpVGyy3bdW6EEgAtqt",
         "xprvA2nrNbFZABcdryreWet9Ea4LvTJcGsqrMzxHx98MMrotbir7yrKCEXw7nadnHM8Dq38EGfSh6dqA9QWTyefMLEcBYJUuekgW4BYPJcr9E7j"),
    ]),
]

BIP39 = [  # phrase, seed with passphrase "TREZOR", root xprv
    ("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
     "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04",
     "xprv9s21ZrQH143K3h3fDYiay8mocZ3afhfULfb5GX8kCBdno77K4HiA15Tg23wpbeF1pLfs1c5SPmYHrEpTuuRhxMwvKDwqdKiGJS9XFKzUsAF"),
    ("zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
     "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c34e18231052e48c069",
     "xprv9s21ZrQH143K2V4oox4M8Zmhi2Fjx5XK4Lf7GKRvPSgydU3mjZuKGCTg7UPiBUD7ydVPvSLtg9hjp7MQTYsW67rZHAXeccqYqrsx8LcXnyd"),
    ("legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal will",
     "f2b94508732bcbacbcc020faefecfc89feafa6649a5491b8c952cede496c214a0c7b3c392d168748f2d4a612bada0753b52a1c7ac53c1e93abd5c6320b9e95dd",
     "xprv9s21ZrQH143K3Lv9MZLj16np5GzLe7tDKQfVusBni7toqJGcnKRtHSxUwbKUyUWiwpK55g1DUSsw76TF1T93VT4gz4wt5RM23pkaQLnvBh7"),
    ("letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic avoid "
     "letter advice cage absurd amount doctor acoustic bless",
     "c0c519bd0e91a2ed54357d9d1ebef6f5af218a153624cf4f2da911a0ed8f7a09e2ef61af0aca007096df430022f7a2b6fb91661a9589097069720d015e4e982f",
     "xprv9s21ZrQH143K3CSnQNYC3MqAAqHwxeTLhDbhF43A4ss4ciWNmCY9zQGvAKUSqVUf2vPHBTSE1rB2pg4avopqSiLVzXEU8KziNnVPauTqLRo"),
    ("ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
     "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9aca3fb217069a41028",
     "xprv9s21ZrQH143K2oZ9stBYpoaZ2ktHj7jLz7iMqpgg1En8kKFTXJHsjxry1JbKH19YrDTicVwKPehFKTbmaxgVEc5TpHdS1aYhB2s9aFJBeJH"),
    ("gravity machine north sort system female filter attitude volume fold club stay feature office ecology stable "
     "narrow fog",
     "628c3827a8823298ee685db84f55caa34b5cc195a778e52d45f59bcf75aba68e4d7590e101dc414bc1bbd5737666fbbef35d1f1903953b66624f910feef245ac",
     "xprv9s21ZrQH143K3uT8eQowUjsxrmsA9YUuQQK1RLqFufzybxD6DH6gPY7NjJ5G3EPHjsWDrs9iivSbmvjc9DQJbJGatfa9pv4MZ3wjr8qWPAK"),
    ("hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy gospel tennis maple "
     "dilemma loan word shrug inflict delay length",
     "64c87cde7e12ecf6704ab95bb1408bef047c22db4cc7491c4271d170a1b213d20b385bc1588d9c7b38f1b39d415665b8a9030c9ec653d75e65f847d8fc1fc440",
     "xprv9s21ZrQH143K2XTAhys3pMNcGn261Fi5Ta2Pw8PwaVPhg3D8DWkzWQwjTJfskj8ofb81i9NP2cUNKxwjueJHHMQAnxtivTA75uUFqPFeWzk"),
]

ABANDON = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"


def extended(text):
    """(chain code, key) of an extended key's Base58Check text."""
    raw = base58.check_decode(text)
    return raw[13:45], raw[45:]


class EncodingTest(unittest.TestCase):
    def test_base58_vectors_both_ways(self):
        for data, text in BASE58:
            with self.subTest(text=text):
                self.assertEqual(base58.encode(bytes.fromhex(data)), text)
                self.assertEqual(base58.decode(text).hex(), data)
        self.assertRaises(ValueError, base58.decode, "0OIl")
        self.assertRaises(ValueError, base58.check_decode, "1BpEi6DfDAUFd7GtittLSdBeYJvcoaVggv")  # last digit off

    def test_cashaddr_vectors_both_ways(self):
        for size, kind, address, payload in CASHADDR:
            with self.subTest(address=address):
                prefix = address.split(":")[0]
                self.assertEqual(cashaddr.encode(prefix, kind, bytes.fromhex(payload)), address)
                if prefix in cashaddr.PREFIXES:
                    self.assertEqual(cashaddr.decode(address), (prefix, kind, bytes.fromhex(payload)))
                    self.assertEqual(cashaddr.decode(address.upper())[2], bytes.fromhex(payload))
        for bad in ("bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg3",  # checksum
                    "bitcoincash:Qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2",  # mixed case
                    "bchtest:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2"):     # another network's checksum
            with self.subTest(bad=bad):
                self.assertRaises(Exception, cashaddr.decode, bad)

    def test_legacy_addresses_translate_to_their_cashaddr_form(self):
        for legacy, address in LEGACY:
            with self.subTest(legacy=legacy):
                body = base58.check_decode(legacy)
                kind = {0x00: cashaddr.P2PKH, 0x05: cashaddr.P2SH}[body[0]]
                self.assertEqual(cashaddr.encode("bitcoincash", kind, body[1:]), address)
                self.assertEqual(base58.check_encode(body), legacy)


class KeyTest(unittest.TestCase):
    def test_bip32_vectors(self):
        for seed, chains in BIP32:
            for path, xpub, xprv in chains:
                with self.subTest(seed=seed[:8], path=path):
                    secret, chain_code = hd.derive(bytes.fromhex(seed), path)
                    self.assertEqual((chain_code, b"\0" + secret), extended(xprv))
                    self.assertEqual((chain_code, keys.public_key(secret)), extended(xpub))

    def test_bip39_vectors(self):
        for phrase, seed, root in BIP39:
            with self.subTest(phrase=phrase[:20]):
                derived = hd.seed(phrase, "TREZOR")
                self.assertEqual(derived.hex(), seed)
                secret, chain_code = hd.master(derived)
                self.assertEqual((chain_code, b"\0" + secret), extended(root))

    def test_the_owner_key_is_the_first_bch_receiving_address(self):
        # The first receiving address of the test phrase, as standard wallets show it.
        public = keys.public_key(hd.owner_secret(ABANDON))
        self.assertEqual(public.hex(), "02bbe7dbcdf8b2261530a867df7180b17a90b482f74f2736b8a30d3f756e42e217")
        self.assertEqual(cashaddr.encode("bitcoincash", cashaddr.P2PKH, keys.hash160(public)),
                         "bitcoincash:qqyx49mu0kkn9ftfj6hje6g2wfer34yfnq5tahq3q6")
        # A phrase typed with capitals and extra spaces is the same wallet.
        self.assertEqual(hd.owner_secret("  " + ABANDON.upper().replace(" ", "   ") + "\n"),
                         hd.owner_secret(ABANDON))

    def test_phrases_that_are_not_seed_phrases(self):
        cases = [
            (" ".join(["abandon"] * 12), "checksum is wrong"),
            (ABANDON.replace("about", "above"), "checksum is wrong"),
            (ABANDON.replace("about", "aboutt"), "Word 12 of the seed phrase is not on the BIP39 English word list"),
            ("abandon about", "12, 15, 18, 21 or 24 words"),
            (ABANDON + " about", "12, 15, 18, 21 or 24 words"),
            ("", "12, 15, 18, 21 or 24 words"),
        ]
        for phrase, message in cases:
            with self.subTest(phrase=phrase[-20:]):
                with self.assertRaisesRegex(hd.PhraseError, message) as caught:
                    hd.owner_secret(phrase)
                self.assertNotIn("aboutt", str(caught.exception))  # no word of the phrase in the message

    def test_public_keys_and_signatures(self):
        # The secret 1 has the generator as its public key.
        self.assertEqual(keys.public_key((1).to_bytes(32, "big")).hex(),
                         "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798")
        for bad in (bytes(32), keys.N.to_bytes(32, "big")):
            self.assertRaises(ValueError, keys.public_key, bad)
        secret, other = bytes.fromhex("11" * 32), bytes.fromhex("22" * 32)
        digest = bytes(range(32))
        r, s = keys.sign_digest(secret, digest)
        self.assertLessEqual(s, keys.N // 2)
        self.assertTrue(keys.verify_digest(keys.public_key(secret), digest, r, s))
        self.assertFalse(keys.verify_digest(keys.public_key(other), digest, r, s))
        self.assertFalse(keys.verify_digest(keys.public_key(secret), bytes(32), r, s))
        self.assertFalse(keys.verify_digest(b"\x02" + bytes(32), digest, r, s))  # not a point


if __name__ == "__main__":
    unittest.main()
