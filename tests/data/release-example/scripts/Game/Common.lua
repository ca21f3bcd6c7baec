return { greeting = "你好" }
