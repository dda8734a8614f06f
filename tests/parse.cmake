vendrel_test(json_tokenizer MODULES parse)
vendrel_test(json_extract MODULES parse)
vendrel_test(sha1 MODULES parse LIBS OpenSSL::Crypto)
vendrel_test(xml_reader MODULES parse)
