vendrel_test(json_tokenizer MODULES parse)
